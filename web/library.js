// Runtime functions the browser build replaces.
mergeInto(LibraryManager.library, {
  // The drawing buffer follows the device pixel ratio only up to Module.maxPixelRatio: a phone's
  // full ratio costs several times the pixels and frame time for little that a player sees.
  emscripten_get_device_pixel_ratio: function () {
    var ratio = (typeof devicePixelRatio == 'number' && devicePixelRatio) || 1.0;
    var cap = Module['maxPixelRatio'];
    return cap > 0 ? Math.min(ratio, cap) : ratio;
  },
});
