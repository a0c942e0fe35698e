// Placeholder until the host lands.
#include "host.h"
