// Keeps every folder library non-empty while it is being filled.
