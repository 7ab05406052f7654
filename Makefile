# Quarnetix — the two set-up commands: `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
# CI treats warnings as errors; a developer's build only shows them.
WERROR := $(if $(CI),ON,OFF)
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DQUARNETIX_WERROR=$(WERROR)

.PHONY: all deps configure build run test bench screenshot install package clean format format-check

all: build

deps:
	@scripts/install-deps

# CMake runs when the build folder is new or a CMake file changed (Ninja itself also
# re-runs it for changes it knows of).
CMAKE_FILES := $(shell find . -path ./$(BUILD_DIR) -prune -o -path ./.git -prune -o \
	\( -name CMakeLists.txt -o -name '*.cmake' -o -name '*.in' \) -print)

configure: deps $(BUILD_DIR)/build.ninja

$(BUILD_DIR)/build.ninja: $(CMAKE_FILES) | deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null
	@touch $@

build: configure
	@cmake --build $(BUILD_DIR) --parallel

# Only what runs: the program and its help pages; the tests and benchmarks come with `make test`.
run: configure
	@cmake --build $(BUILD_DIR) --target quarnetix --parallel
	@scripts/run-app $(BUILD_DIR)/bin/quarnetix $(ARGS)

test: build
	@scripts/run-tests $(BUILD_DIR)

bench: build
	@scripts/run-bench $(BUILD_DIR)

# Installs into PREFIX (DESTDIR, when set, is put in front as usual).
PREFIX ?= /usr/local
install: build
	@cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# The Debian package, in the build folder: quarnetix_<version>-1_<arch>.deb.
package: build
	@cd $(BUILD_DIR) && cpack

# docs/screenshot.png: the program connected to a demo FTP server.
screenshot: build
	@scripts/screenshot $(BUILD_DIR)

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

# Fails when a tracked source is not formatted as .clang-format says.
format-check:
	@clang-format --dry-run -Werror $$(git ls-files '*.cpp' '*.h')

clean:
	@rm -rf $(BUILD_DIR)
