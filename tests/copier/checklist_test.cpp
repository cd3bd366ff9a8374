#include "copier/checklist.h"
#include <gtest/gtest.h>
