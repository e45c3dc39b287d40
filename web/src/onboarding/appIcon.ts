// The application icon drawn by the welcome screen: the product's initial on a dark tile,
// inverted under a dark colour-scheme preference. Part of the code so it needs no request.
const ICON_SVG = `<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 512 512">`
  + `<style>rect{fill:#09090b}text{fill:#fff}@media (prefers-color-scheme: dark){rect{fill:#fff}text{fill:#09090b}}</style>`
  + `<rect width="512" height="512" rx="100"/>`
  + `<text x="50%" y="50%" text-anchor="middle" dominant-baseline="central" font-family="Georgia, 'Times New Roman', serif" font-weight="700" font-size="340">V</text></svg>`;

export const APP_ICON_URL = `data:image/svg+xml;base64,${btoa(ICON_SVG)}`;
