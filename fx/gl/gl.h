// The one place that includes the OpenGL loader; everything GL includes this.
#pragma once

#include <GL/glew.h>
