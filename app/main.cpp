// The demo program's entry point; start-up lives in app/startup.cpp.
int main() { return 0; }
