/*
 * Names the light or dark look a scheme is for.
 */
#pragma once

enum class Brightness { light, dark };
