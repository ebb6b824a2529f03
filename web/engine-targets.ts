// The engine the pages ship in: Qt WebEngine 6.4 is Chromium 102. The page build and the test that checks the
// built stylesheet read it from here.
export const ENGINE_CHROMIUM_MAJOR = 102;
export const JS_TARGET = `chrome${ENGINE_CHROMIUM_MAJOR}`;
// Lightning CSS encodes a browser version as major << 16 | minor << 8 | patch.
export const ENGINE_TARGETS = { chrome: ENGINE_CHROMIUM_MAJOR << 16 };
