import type { ReactNode, RefObject } from "react";
import { Footer } from "./Footer";
import { Header } from "./Header";
import "../styles/index.css";

interface PageFrameProps {
  darkMode: boolean;
  setDarkMode: (dark: boolean) => void;
  canvasAreaRef: RefObject<HTMLDivElement | null>;
  left: ReactNode;
  center: ReactNode;
  right: ReactNode;
}

/**
 * The page's frame: header, the three columns (stacked below 80rem) and footer.
 * The theme class on the root container selects every colour role beneath it.
 */
export function PageFrame({ darkMode, setDarkMode, canvasAreaRef, left, center, right }: PageFrameProps) {
  return (
    <div className={`app-root ${darkMode ? "theme-dark" : "theme-light"}`}>
      <Header darkMode={darkMode} setDarkMode={setDarkMode} />
      <div className="app-main">
        <div className="app-grid">
          <div className="app-cell">{left}</div>
          <div className="app-canvas-area" ref={canvasAreaRef}>
            {center}
          </div>
          <div className="app-cell">{right}</div>
        </div>
      </div>
      <Footer darkMode={darkMode} />
    </div>
  );
}
