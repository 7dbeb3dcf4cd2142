# make run: install what is missing, build the release, play the demo game.
# make test: install what is missing, build with sanitizers, run every test.
JOBS ?= $(shell nproc)

.PHONY: run test deps build-release build-test clean

deps:
	@scripts/install-deps

build-release: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

build-test: deps
	@cmake --preset test >/dev/null
	@cmake --build --preset test -j $(JOBS)

run: build-release
	build/release/quenor build/release/demo-game

test: build-test
	ctest --preset test -j $(JOBS) --output-on-failure

clean:
	rm -rf build
