import { fileURLToPath } from "node:url";

// The committed atlas beside the native module that embeds it.
export const ATLAS_PATH = fileURLToPath(new URL("../../../src/window/canonical_pet/canonical_pet_atlas.json", import.meta.url));
