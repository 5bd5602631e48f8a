#include "text/layout/DisplayLineModel.h"

DisplayLineModel::~DisplayLineModel() = default;
