// The displayed zoom: the largest whole number of pixels per cell that fits the space.

export interface FitInput {
  availW: number;
  availH: number;
  gridW: number;
  gridH: number;
  scale: number;
}

export function fittedScale({ availW, availH, gridW, gridH, scale }: FitInput): number {
  const fitW = Math.max(1, Math.floor(Math.max(0, availW) / Math.max(1, gridW)));
  const fitH = Math.max(1, Math.floor(Math.max(0, availH) / Math.max(1, gridH)));
  return Math.max(1, Math.min(scale, fitW, fitH));
}

/** Height taken by the page's chrome when the canvas column cannot be measured. */
export function windowChrome(desktop: boolean): number {
  return desktop ? 110 : 80;
}

/** The space for the canvas when only the window's inner size is known. */
export function availableFromWindow(innerWidth: number, innerHeight: number, desktop: boolean) {
  return {
    availW: Math.max(0, innerWidth - 720),
    availH: Math.max(0, innerHeight - windowChrome(desktop) - 48),
  };
}
