// The CommonMark example corpus (a dev dependency) ships no types of its own.
declare module 'commonmark-spec' {
  const corpus: { tests: ReadonlyArray<{ markdown: string; html: string; section: string; number: number }> };
  export default corpus;
}
