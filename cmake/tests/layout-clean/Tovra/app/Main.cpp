#include "sidebar/Sidebar.hpp"
