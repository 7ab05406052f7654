# Quarnetix — the two set-up commands: `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
# CI treats warnings as errors; a developer's build only shows them.
WERROR := $(if $(CI),ON,OFF)
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DQUARNETIX_WERROR=$(WERROR)

.PHONY: all deps configure build run test bench screenshot clean format

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) --parallel

run: build
	@scripts/run-app $(BUILD_DIR)/bin/quarnetix $(ARGS)

test: build
	@scripts/run-tests $(BUILD_DIR)

bench: build
	@scripts/run-bench $(BUILD_DIR)

# docs/screenshot.png: the program connected to a demo FTP server.
screenshot: build
	@scripts/screenshot $(BUILD_DIR)

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	@rm -rf $(BUILD_DIR)
