# make        build the service (build/quendrel)
# make test   install what is missing, build with sanitizers, run every test
#             against a throwaway MariaDB server, then the store's tests with the store
#             on a throwaway MySQL 9.7 server, stop the servers
# make demo   run one cycle against a throwaway MariaDB with demo data
# make deb    build/quendrel_<version>_amd64.deb (see the deb target below)
# make msi    build-win/quendrel-<version>.msi, the Windows installer
BUILD ?= build
TEST_BUILD ?= build-test
TSAN_BUILD ?= build-tsan
JOBS ?= $(shell nproc)
# The tests that also run with the store on MySQL: every stage, whole cycles with hostile,
# refused and batched rows, edits during a cycle, faults at the store's statements, TLS
# and what /CHECK says of the servers.
STORE_TESTS = ^(BatchTest|ParametrosTest|TaxaEntregaTest|ProdutosTest|FotosTest|ClientesTest|PedidosTest|ParcelasTest|StatusPedidoTest|HostileDataTest|RefusedRowsTest|BatchModeTest|EditDuringCycleTest|FaultInjectionTest|GeneratedWorkTest|TlsTest|SessionDescriptionTest)\.|^ServicoTest\.OneOrderTravelsEndToEndThroughTheExecutable$$|^PrivilegesTest\.

.PHONY: all deps test demo clean format

all: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENDREL_TESTS=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@scripts/install-deps.sh

test: deps
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUENDREL_SANITIZE=ON >/dev/null
	cmake --build $(TEST_BUILD) -j $(JOBS)
	scripts/run-tests.sh $(TEST_BUILD)
	# The tests whose store side may differ by server, with the store on MySQL 9.7.
	scripts/run-tests.sh --store-on-mysql $(TEST_BUILD) '$(STORE_TESTS)'
	# Each fuzz target for a bounded time, built with clang.
	scripts/fuzz.sh
	# The threaded parts once more under ThreadSanitizer.
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUENDREL_TSAN=ON >/dev/null
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target quendrel_tests
	scripts/run-tests.sh $(TSAN_BUILD) 'MainLoop|Timer|ServicoTest.Stop'
	# The Debian package: lintian, install, upgrade, remove and purge on this machine.
	$(MAKE) deb
	scripts/deb-test.sh $(BUILD)/quendrel_$(VERSION)_amd64.deb
	# The Windows build under wine: its tests, a cycle against the Linux binary's, the service,
	# the installer (install with properties, a cycle, upgrade, uninstall).
	$(MAKE) msi
	scripts/windows-tests.sh $(WIN_BUILD) $(TEST_BUILD)/quendrel

demo: all
	scripts/demo.sh $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(DEB_BUILD)

# make bench  build the benchmark in Release into build-bench, run it against a throwaway
#             MariaDB of its own (build-bench/benchdb, port 23063), stop the server; the
#             table goes to build-bench/bench-results.txt. Release here is -O2, the level
#             of the shipped build: g++ 12 at -O3 reports false -Wrestrict warnings in
#             string concatenations ("..." + std::string), which -Werror makes fatal.
BENCH_BUILD ?= build-bench
.PHONY: bench
bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
	  -DQUENDREL_TESTS=OFF >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target quendrel_bench
	QUENDREL_DB_DIR=$(CURDIR)/$(BENCH_BUILD)/benchdb QUENDREL_DB_PORT=23063 bench/run.sh $(BENCH_BUILD)

# make deb    build/quendrel_<version>_amd64.deb, packed by CPack from a build in build-deb
#             made with Debian's compiler and linker flags (all hardening on; the
#             build type None adds nothing of its own, as Debian's cmake builds do).
DEB_BUILD ?= build-deb
VERSION := $(shell grep -o 'quendrel VERSION [0-9.]*' CMakeLists.txt | cut -d' ' -f3)
.PHONY: deb
deb: deps
	flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$$1"; }; \
	  cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=None -DQUENDREL_TESTS=OFF \
	  -DQUENDREL_BENCH=OFF -DQUENDREL_DEB=ON \
	  -DCMAKE_CXX_FLAGS="$$(flags CXXFLAGS) $$(flags CPPFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(flags LDFLAGS)" >/dev/null
	cmake --build $(DEB_BUILD) -j $(JOBS)
	rm -f $(DEB_BUILD)/quendrel_*.deb
	cd $(DEB_BUILD) && cpack -G DEB >/dev/null
	mkdir -p $(BUILD)
	cp $(DEB_BUILD)/quendrel_$(VERSION)_amd64.deb $(BUILD)/
	@echo "$(BUILD)/quendrel_$(VERSION)_amd64.deb"
# make windows  cross-build build-win/quendrel.exe (and quendrel_tests.exe) for 64-bit
#               Windows with mingw-w64; the first run fetches and builds the MariaDB client
#               library from Debian's source package (cached in build-win/deps)
WIN_BUILD ?= build-win
.PHONY: windows
windows: deps
	JOBS=$(JOBS) scripts/build-windows.sh $(WIN_BUILD)

# make msi  build-win/quendrel-<version>.msi, the Windows installer, built by Debian's wixl
#           from the Windows build (see packaging/windows/quendrel.wxs)
.PHONY: msi
msi: windows
	scripts/build-msi.sh $(WIN_BUILD) $(VERSION)
