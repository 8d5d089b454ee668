// The program that each layer check links around one library's objects.
int main() {
    return 0;
}
