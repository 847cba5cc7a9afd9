"""The extension module lumashuf._lumashuf, built by the repository's own
CMake project (python/CMakeLists.txt, configured with LUMASHUF_PYTHON=ON),
which links it with the C++ package's library. Everything else is in
pyproject.toml."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

PACKAGE_DIR = Path(__file__).resolve().parent
REPOSITORY = PACKAGE_DIR.parent
EXTENSION = "lumashuf._lumashuf"


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        import pybind11

        if not (REPOSITORY / "CMakeLists.txt").is_file():
            raise RuntimeError(
                f"{REPOSITORY} is not the lumashuf repository: the package builds from "
                "python/ inside it (pip install --no-build-isolation ./python)")
        build = Path(self.build_temp).resolve() / "cmake"
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(6, os.cpu_count() or 1))
        subprocess.run(
            ["cmake", "-S", str(REPOSITORY), "-B", str(build), "-G", "Ninja",
             "-DCMAKE_BUILD_TYPE=Release", "-DLUMASHUF_PYTHON=ON", "-DLUMASHUF_BENCH=OFF",
             f"-DLUMASHUF_WERROR={os.environ.get('LUMASHUF_WERROR', 'OFF')}",
             f"-DPython_EXECUTABLE={sys.executable}",
             f"-Dpybind11_DIR={pybind11.get_cmake_dir()}"],
            check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", str(build), "--target", "_lumashuf", "-j", jobs],
                       check=True)
        built = sorted((build / "python").glob("_lumashuf*.so"))
        if len(built) != 1:
            raise RuntimeError(f"the extension module was not built in {build / 'python'}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


setup(ext_modules=[CMakeExtension(EXTENSION)], cmdclass={"build_ext": CMakeBuild})
