# Makes the Windows installer from a Windows build's install tree:
#   cmake -D BUILD=dir -D VERSION=x.y.z -D DESCRIPTION=text -D VENDOR=name
#         -D EPOCH=seconds -D PLATFORM=Intel|x64 -D MSI=file -P msi.cmake
#
# PLATFORM is Windows Installer's name for the processor.
#
# wixl writes the clock's time and the files' times into the MSI and gives
# it a random package code.  So it runs at EPOCH (faketime, the clock
# standing still) on files dated EPOCH, and the package code is set after,
# derived from the version, the platform and the files packed, as is the
# product code from the version and the platform alone: a new version is a
# new product that replaces the old, and so is the same version for
# another processor (the installers share one upgrade code, and an
# installer replaces one of its own version too).
#
# wixl knows no Environment element, so msibuild adds the table that puts
# the bin folder on the system PATH, and the actions that write it on
# install and take it out on removal.

include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)
set(packaging ${CMAKE_CURRENT_LIST_DIR}/../packaging)
set(stage ${BUILD}/msi)
# Any fixed namespace will do for the name-based codes; this is RFC 4122's.
set(namespace 6ba7b810-9dad-11d1-80b4-00c04fd430c8)
# The upgrade code of every person-card installer, whatever its processor.
set(upgrade 7460618F-3A38-4F31-AB7F-3FBCE2A136E8)
set(ENV{TZ} UTC0)

file(REMOVE_RECURSE ${stage})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${stage}
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(GLOB_RECURSE files ${stage}/*)
set(content "${VERSION} ${PLATFORM} ${VENDOR}")
foreach(file IN LISTS files ITEMS ${BUILD}/person-card.ico ${packaging}/person-card.wxs ${packaging}/Environment.idt)
  file(SHA256 ${file} sum)
  string(APPEND content " ${sum}")
endforeach()
string(UUID product NAMESPACE ${namespace} NAME "person-card ${VERSION} ${PLATFORM}" TYPE SHA1 UPPER)
string(UUID package NAMESPACE ${namespace} NAME "${content}" TYPE SHA1 UPPER)

# The icon goes into the installer's Icon table, not among the files.
file(COPY_FILE ${BUILD}/person-card.ico ${stage}/person-card.ico)
run(IN ${stage} touch -d @${EPOCH} ${files})
set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
string(TIMESTAMP now "%Y-%m-%d %H:%M:%S" UTC)
set(faketime faketime -f ${now})
# A 32-bit program's folder and components, or a 64-bit one's.
if(PLATFORM STREQUAL Intel)
  set(wixl -a x86 -D ProgramFiles=ProgramFilesFolder -D Win64=no)
else()
  set(wixl -a x64 -D ProgramFiles=ProgramFiles64Folder -D Win64=yes)
endif()
run(IN ${stage} ${faketime} wixl ${wixl} -D Version=${VERSION} -D ProductCode=${product} -D UpgradeCode=${upgrade}
  -D Description=${DESCRIPTION} -D Manufacturer=${VENDOR}
  -o ${MSI} ${packaging}/person-card.wxs)
# An older version is replaced, and so is this version for another
# processor: the row that finds them takes this version in too
# (msidbUpgradeAttributesVersionMaxInclusive, 512, besides the features'
# migration, 1).
run(IN ${stage} ${faketime} msibuild ${MSI} -i ${packaging}/Environment.idt
  -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveEnvironmentStrings', 3300)"
  -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('WriteEnvironmentStrings', 5200)"
  -q "DELETE FROM Upgrade WHERE ActionProperty = 'WIX_UPGRADE_DETECTED'"
  -q "INSERT INTO Upgrade (UpgradeCode, VersionMax, Attributes, ActionProperty)
      VALUES ('{${upgrade}}', '${VERSION}', 513, 'WIX_UPGRADE_DETECTED')")
# Not through run(), which would split the template "x64;1033" in two.
execute_process(COMMAND ${faketime} msibuild ${MSI}
  -s "person-card ${VERSION} installer" "${VENDOR}" "${PLATFORM};1033" "{${package}}"
  WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
