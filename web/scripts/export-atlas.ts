// Writes the native sprite atlas from the page painter: `npm run export-atlas`.
import { writeFileSync } from "node:fs";
import { ATLAS_PATH } from "./atlas/atlasPath";
import { buildPetAtlas, serializePetAtlas } from "./atlas/petAtlas";

const atlas = buildPetAtlas();
writeFileSync(ATLAS_PATH, serializePetAtlas(atlas));
const rectangles = atlas.frames.reduce((sum, frame) => sum + frame.rectangles.length, 0);
console.log(`wrote ${ATLAS_PATH}: ${atlas.frames.length} frames, ${rectangles} rectangles`);
