#pragma once

/// What a drag on the image does.
enum class Tool { crop, oval, text };
