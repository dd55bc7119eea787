// A library that registers itself, as a self-registering component of an install script does.

extern "C" long DllRegisterServer() { return 0; }
