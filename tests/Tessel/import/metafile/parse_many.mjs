// Runs the readers' parse.mjs on each file in one Node process (starting
// Node is the slow part): each file's lines follow "### file <path>" and end
// with "### ok" or "### failed". Copied beside parse.mjs before use.
// usage: node parse_many.mjs a.swf b.swf ...
const files = process.argv.slice(2);
for (const [index, file] of files.entries()) {
  process.stdout.write(`### file ${file}\n`);
  // parse.mjs reads the files named after the script and sets the exit code
  // when one does not parse: give it this one alone.
  process.argv.splice(2, Infinity, file);
  process.exitCode = 0;
  await import(`./parse.mjs?run=${index}`);
  process.stdout.write(process.exitCode ? "### failed\n" : "### ok\n");
}
process.exitCode = 0;
