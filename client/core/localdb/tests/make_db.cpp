// Creates a new client database: make_db PATH PASSWORD (for the shell checks).
#include <cstdio>

#include "local_db.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_db PATH PASSWORD\n");
        return 2;
    }
    std::string error;
    if (!vistrel::localdb::CreateDatabase(argv[1], argv[2], "192.0.2.1", "192.0.2.2", &error)) {
        std::fprintf(stderr, "make_db: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
