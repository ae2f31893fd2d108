# Libraries go to the multiarch folder (lib/x86_64-linux-gnu) wherever the compiler names one, under
# /usr/local as under /usr: Debian's loader searches both, and pkg-config finds a package's .pc file
# there for its own architecture only. Set before anything includes GNUInstallDirs (Qt's packages
# do), which would choose lib for any prefix but /usr.
if(NOT DEFINED CMAKE_INSTALL_LIBDIR AND CMAKE_LIBRARY_ARCHITECTURE)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (lib)")
endif()
