#include "filter/FilterAlphaEdges.h"
