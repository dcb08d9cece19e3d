# For build farms and test clients: "make [EXE=name] [CXX=compiler]" builds
# the Release engine through CMake, the real build, in build-make/ (tests
# off) and copies it to ./name (./kerto by default). "make clean" removes
# both. A "make -j N" hands its job slots on to the CMake build.
EXE ?= kerto
BUILD_DIR ?= build-make
CMAKE ?= cmake

.PHONY: all clean

all:
	$(CMAKE) -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DKERTO_BUILD_TESTS=OFF -DCMAKE_CXX_COMPILER=$(CXX)
	+$(CMAKE) --build $(BUILD_DIR) --target kerto
	cp $(BUILD_DIR)/kerto $(EXE)

clean:
	rm -rf $(BUILD_DIR)
	rm -f $(EXE)
