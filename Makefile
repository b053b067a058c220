# Front door: `make run` sets up and starts the program, `make test` sets up and runs every test.
SHELL := /bin/bash
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: setup deps node-modules page native build run serve test test-unit test-native test-e2e clean

setup: deps node-modules

deps:
	bash scripts/install-deps.sh

node-modules:
	npm ci --no-audit --no-fund

page:
	npm run build

native: page
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) -j $(JOBS)

build: setup native

# The desktop program; it needs a graphical session (DISPLAY or WAYLAND_DISPLAY).
run: build
	./$(BUILD_DIR)/src/main/tindrel-studio

# The same editor page in an ordinary browser, served on a loopback port.
serve: setup page
	node scripts/serve-dist.mjs

test: build
	npm run typecheck
	TINDREL_STORE_HOST=$(abspath $(BUILD_DIR))/src/runtime/tindrel_store_host npm run test:unit
	$(MAKE) test-native
	npm run test:e2e
	TINDREL_PROGRAM=$(BUILD_DIR)/src/main/tindrel-studio npm run test:desktop

test-native:
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) dist test-output
