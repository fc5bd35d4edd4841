// QDR64 entry point; the program's start-up lives in core/.
int main() { return 0; }
