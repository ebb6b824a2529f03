# The two entry points of a fresh machine: `make run` and `make test`. README's "Make targets" says what each
# target does.
BUILD_DIR ?= build
PREFIX ?= /usr/local
# The tests build in BUILD_DIR with their hooks; what runs, installs and is packaged is a release build beside them.
RELEASE_DIR = $(BUILD_DIR)/release
PACKAGE_DIR = $(BUILD_DIR)/package

.PHONY: run test build install uninstall package bootstrap clean

run:
	@bash scripts/bootstrap
	@bash scripts/build "$(RELEASE_DIR)" program
	@bash scripts/run "$(RELEASE_DIR)"

test:
	@bash scripts/bootstrap test
	@bash scripts/build "$(BUILD_DIR)" all
	@bash scripts/test "$(BUILD_DIR)"

build:
	@bash scripts/bootstrap
	@bash scripts/build "$(RELEASE_DIR)" install

# Builds nothing, so that `sudo make install` never builds as root. DESTDIR=<stage> writes the tree under the
# stage, as packagers stage it; `make uninstall` then removes it from there.
install:
	@bash scripts/install "$(RELEASE_DIR)" "$(PREFIX)"

uninstall:
	@bash scripts/uninstall "$(RELEASE_DIR)"

package:
	@bash scripts/bootstrap package
	@bash scripts/build "$(PACKAGE_DIR)" package
	@bash scripts/package "$(PACKAGE_DIR)" "$(BUILD_DIR)"

bootstrap:
	@bash scripts/bootstrap

clean:
	@rm -rf "$(BUILD_DIR)" web/dist
