// LSTCOBRA: the listing of receipts collected and returned between two dates.
int main() { return 0; }
