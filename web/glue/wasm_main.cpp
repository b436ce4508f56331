// wasm_main.cpp - the module's entry: the worker calls the vCalWeb_*
// functions of web_api.h and never main, which exists only because the
// linker wants a program.
int main() { return 0; }
