# The two commands of the README: `make run` and `make test`. `make bench` runs
# the benchmarks.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
# CI builds treat warnings as errors and carry no debug information, which
# nobody reads there; `make run` and `make bench` keep it.
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
  $(if $(CI),-DKEMRA_WERROR=ON -DKEMRA_DEBUG_INFO=OFF,-DKEMRA_DEBUG_INFO=ON)

.PHONY: deps build run test bench clean

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD)

run: build
	GDK_BACKEND=x11 $(BUILD)/kemra

test: build
	scripts/run-tests $(BUILD)

bench: build
	cmake --build $(BUILD) --target benchmarks
	scripts/run-tests --bench $(BUILD)

clean:
	rm -rf $(BUILD) ui/dist
