#!/usr/bin/env bash
# Builds the Debian package from this tree with debhelper (debian/), into the
# tree's top folder, then checks it with lintian; an error there fails.
#   tools/package.sh
# The version is CMakeLists.txt's project() version: debian/changelog is
# written from it here, dated by the commit (by now outside a git checkout).
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(sed -n 's/^project(linecam VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package: no version in CMakeLists.txt's project()" >&2; exit 1; }
maintainer=$(sed -n 's/^Maintainer: //p' debian/control)
date=$(git log -1 --format=%cD 2>/dev/null || date -R)
cat >debian/changelog <<END
linecam ($version) unstable; urgency=medium

  * Built from the linecam tree at version $version.

 -- $maintainer  $date
END

dpkg-checkbuilddeps
# dh builds with one job unless told.
export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=${JOBS:-$(nproc)}}
debian/rules clean
debian/rules binary
deb=linecam_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb
echo "package: $deb, $(du -k "$deb" | cut -f1) KiB"
dpkg-deb --field "$deb" Depends
echo "package: lintian"
lintian --fail-on error --display-info "$deb"
