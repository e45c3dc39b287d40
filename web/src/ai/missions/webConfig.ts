// The product's public web side, in one place: the host of the profile and service pages,
// its domain as shown to the user, the install page and the built-in expert.
export const WEB_CONFIG = {
  webHost: 'https://velto.app',
  domain: 'velto.app',
  installPage: 'https://velto.app/install',
  expert: { address: '7f3a9c2e41b8d605', displayName: 'Camille Laurent' },
} as const;

/** The public page prefix of a relay address. */
export const publicProfileUrl = (address: string, base: string = WEB_CONFIG.webHost) => `${base.replace(/\/+$/, '')}/a/${address}`;
