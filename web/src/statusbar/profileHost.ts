// The product web host whose "/a/{address}" page shows a public profile; a build may set
// another with VELTO_PROFILE_WEB_HOST.
declare const __VELTO_PROFILE_WEB_HOST__: string | undefined;

const DEFAULT_PROFILE_WEB_HOST = 'https://velto.app';

export const PROFILE_WEB_HOST: string =
  typeof __VELTO_PROFILE_WEB_HOST__ === 'string' && /^https:\/\/[^\s/]+$/i.test(__VELTO_PROFILE_WEB_HOST__.trim())
    ? __VELTO_PROFILE_WEB_HOST__.trim()
    : DEFAULT_PROFILE_WEB_HOST;
