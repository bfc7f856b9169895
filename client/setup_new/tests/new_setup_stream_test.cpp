#include "new_setup_fixture.h"
