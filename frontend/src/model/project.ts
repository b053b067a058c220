// A drawing as the project library stores it: its name, when it was saved, and the drawing.
import type { OverlayPath, PixelGrid } from "./pixels";

export interface ProjectRecord {
  id: string;
  name: string;
  updated: number;
  gridW: number;
  gridH: number;
  pixels: PixelGrid;
  overlayPaths: OverlayPath[];
}
