# make run   - install what is missing, build, and start the program from Vorrel/
# make test  - install what is missing, build, and run the tests
# make bench - build and run the benchmarks on generated data
# make test-sanitize - build with AddressSanitizer and UndefinedBehaviorSanitizer, run the tests
# make test-threads - build with ThreadSanitizer, run the tests of the parallel load and search
# make fuzz  - build the fuzz targets with clang and run each for FUZZ_SECONDS (default 60)
# make package - build the Debian package into build-package/ and check it
BUILD   ?= build
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

.PHONY: all deps configure build run test test-sanitize test-threads fuzz bench package clean
FUZZ_SECONDS ?= 60

all: build

deps:
	@scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program keeps its data files beside its executable, so it runs from a
# folder of its own that a rebuild never wipes.
run: build
	mkdir -p Vorrel
	install -m 755 $(BUILD)/src/shell/vorrel Vorrel/vorrel
	cd Vorrel && ./vorrel

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug -DVORREL_SANITIZE=ON
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && QT_QPA_PLATFORM=offscreen VORREL_SAVE_CRASH_RESIDENTS=100000 ctest --output-on-failure -j $(JOBS)

# TSAN_OPTIONS makes any report fail the run.
test-threads: deps
	cmake -S . -B $(BUILD)-tsan -DCMAKE_BUILD_TYPE=Debug -DVORREL_TSAN=ON
	cmake --build $(BUILD)-tsan -j $(JOBS) --target tst_tableengine tst_database
	cd $(BUILD)-tsan && QT_QPA_PLATFORM=offscreen TSAN_OPTIONS=halt_on_error=1 tests/tableengine/tst_tableengine ParallelLoadTest </dev/null
	cd $(BUILD)-tsan && QT_QPA_PLATFORM=offscreen TSAN_OPTIONS=halt_on_error=1 tests/database/tst_database FindTest </dev/null

fuzz:
	@scripts/install-deps --fuzz
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORREL_FUZZ=ON -DVORREL_BUILD_TESTS=OFF
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_csv fuzz_ini fuzz_template fuzz_pages fuzz_update
	fuzz/run-fuzzers $(CURDIR)/$(BUILD)-fuzz/fuzz $(FUZZ_SECONDS)

bench: deps
	cmake -S . -B $(BUILD)-bench $(CMAKE_FLAGS) -DVORREL_BUILD_BENCH=ON -DVORREL_BUILD_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS)
	cmake --build $(BUILD)-bench --target run_benchmarks

# Installed into /usr, with Debian's hardening flags; tests are not built.
package:
	@scripts/install-deps --package
	cmake -S . -B $(BUILD)-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DVORREL_BUILD_TESTS=OFF \
	  -DCMAKE_CXX_FLAGS="$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS) $$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)"
	cmake --build $(BUILD)-package -j $(JOBS)
	rm -f $(BUILD)-package/vorrel_*.deb
	cd $(BUILD)-package && cpack -G DEB
	scripts/check-package $(BUILD)-package/vorrel_*.deb

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-package $(BUILD)-tsan
