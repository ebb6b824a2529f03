# The two entry points of a fresh machine: `make run` and `make test`. README's "Make targets" says what each
# target does.
BUILD_DIR ?= build
PREFIX ?= /usr/local

.PHONY: run test build install uninstall package bootstrap clean

run:
	@bash scripts/bootstrap
	@bash scripts/build "$(BUILD_DIR)" program
	@bash scripts/run "$(BUILD_DIR)"

test:
	@bash scripts/bootstrap test
	@bash scripts/build "$(BUILD_DIR)" all
	@bash scripts/test "$(BUILD_DIR)"

build:
	@bash scripts/bootstrap
	@bash scripts/build "$(BUILD_DIR)" install

# Builds nothing, so that `sudo make install` never builds as root.
install:
	@bash scripts/install "$(BUILD_DIR)" "$(PREFIX)"

uninstall:
	@bash scripts/uninstall "$(BUILD_DIR)"

package:
	@bash scripts/bootstrap package
	@bash scripts/build "$(BUILD_DIR)" install
	@bash scripts/package "$(BUILD_DIR)"

bootstrap:
	@bash scripts/bootstrap

clean:
	@rm -rf "$(BUILD_DIR)" web/dist
