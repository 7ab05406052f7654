#include "app/closesteps.h"

void CloseSteps::add(Order order, const QString &name, Step step)
{
    remove(name);
    m_steps.emplace(order, Entry{name, std::move(step)});
}

void CloseSteps::remove(const QString &name)
{
    std::erase_if(m_steps, [&name](const auto &entry) { return entry.second.name == name; });
}

bool CloseSteps::contains(const QString &name) const
{
    for (const auto &[order, entry] : m_steps)
        if (entry.name == name)
            return true;
    return false;
}

bool CloseSteps::run() const
{
    // A step may add or remove steps (a subsystem going away): walk a copy.
    const auto steps = m_steps;
    for (const auto &[order, entry] : steps)
        if (entry.step && !entry.step())
            return false;
    return true;
}
