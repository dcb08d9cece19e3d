# For build farms and test clients: "make [EXE=name] [CXX=compiler]
# [EVALFILE=network] [TUNE=ON]" builds the Release engine through CMake, the
# real build, in build-make/ (tests off) with that network built in
# (OpenBench passes a test's network so; data/kerto.nnue by default), with
# the search's tuned numbers as UCI options when TUNE is ON (the build of an
# SPSA test), and copies it to ./name (./kerto by default). "make clean"
# removes both. A "make -j N" hands its job slots on to the CMake build.
EXE ?= kerto
EVALFILE ?= $(CURDIR)/data/kerto.nnue
TUNE ?= OFF
BUILD_DIR ?= build-make
CMAKE ?= cmake

.PHONY: all clean

all:
	$(CMAKE) -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DKERTO_BUILD_TESTS=OFF -DCMAKE_CXX_COMPILER=$(CXX) \
	  -DKERTO_NETWORK_FILE=$(abspath $(EVALFILE)) -DKERTO_TUNE=$(TUNE)
	+$(CMAKE) --build $(BUILD_DIR) --target kerto
	cp $(BUILD_DIR)/kerto $(EXE)

clean:
	rm -rf $(BUILD_DIR)
	rm -f $(EXE)
