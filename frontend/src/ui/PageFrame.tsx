import type { ReactNode, RefObject } from "react";

interface PageFrameProps {
  darkMode: boolean;
  setDarkMode: (dark: boolean) => void;
  canvasAreaRef: RefObject<HTMLDivElement | null>;
  left: ReactNode;
  center: ReactNode;
  right: ReactNode;
}

/** The page's frame: header, the three columns (stacked on narrow windows) and footer. */
export function PageFrame({ canvasAreaRef, left, center, right }: PageFrameProps) {
  return (
    <div className="app-root">
      <main className="app-main">
        <div className="app-grid">
          <div className="app-left">{left}</div>
          <div className="app-canvas-area" ref={canvasAreaRef}>
            {center}
          </div>
          <div className="app-right">{right}</div>
        </div>
      </main>
    </div>
  );
}
