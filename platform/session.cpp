// Placeholder until the registry lands.
#include "lxknls/session.h"
