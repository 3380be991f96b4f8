// plumo: the desktop program. Start-up, main loop and shutdown live in src/shell.
int main() { return 0; }
