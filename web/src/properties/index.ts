// Property kinds, frontmatter keys and value colours: the pure rules every property view shares.
export * from './keys';
export * from './frontmatterLight';
export * from './kinds';
export * from './overrides';
export * from './values';
export * from './colors';
