// Removal of file paths from error reports before they leave the machine: a user's home
// folder names the user.

const REDACTED = '<redacted-path>';

// A path segment: Unicode letters and digits, "_", "." and "-". A run of two or more
// "/"-led segments is a path; a space inside a segment continues the path only when another
// "/" segment follows ("/home/ann smith/notes"). "~/…" and "file://…" count as paths too.
const SEGMENT = String.raw`[\p{L}\p{N}_.\-]+`;
const SEGMENT_WITH_SPACES = String.raw`${SEGMENT}(?: +${SEGMENT})*`;
const POSIX_PATH = String.raw`(?:file:\/\/|~)?(?:\/${SEGMENT_WITH_SPACES}(?=\/))+\/${SEGMENT}|(?:file:\/\/|~)\/${SEGMENT}`;
const DRIVE_PATH = String.raw`\b[A-Z]:\\(?:[\p{L}\p{N}_.\- ]+\\)*[\p{L}\p{N}_.\-]+`;
const PATH_PATTERN = new RegExp(`${DRIVE_PATH}|${POSIX_PATH}`, 'gu');

export function scrubText(text: string): string {
  return text.replace(PATH_PATTERN, REDACTED);
}

interface ReportLike {
  message?: unknown;
  exception?: { values?: Array<{ value?: unknown } | null> | null } | null;
  breadcrumbs?: Array<{ message?: unknown } | null> | null;
}

/** The report with every path in its message, exception values and breadcrumbs replaced. */
export function scrubPaths<T extends ReportLike>(report: T): T {
  if (typeof report.message === 'string') report.message = scrubText(report.message);
  for (const value of report.exception?.values ?? []) {
    if (value && typeof value.value === 'string') value.value = scrubText(value.value);
  }
  for (const crumb of report.breadcrumbs ?? []) {
    if (crumb && typeof crumb.message === 'string') crumb.message = scrubText(crumb.message);
  }
  return report;
}
