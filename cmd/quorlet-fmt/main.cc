// quorlet-fmt: formats Go source as gofmt does (being built).
int main() { return 0; }
