// The classic pages against the stand-in's stored records.
#include "classic_fixture.h"

using namespace setuptest;
using namespace vistrel::devcfg;
