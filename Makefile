# The two entry points of a fresh machine: `make run` and `make test`.
BUILD_DIR ?= build

.PHONY: run test build bootstrap clean

bootstrap:
	bash scripts/bootstrap

build: bootstrap
	bash scripts/build $(BUILD_DIR)

run: build
	bash scripts/run $(BUILD_DIR)

test: build
	bash scripts/test $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) web/dist
